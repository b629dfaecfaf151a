#include "convert/ImageReencode.h"
