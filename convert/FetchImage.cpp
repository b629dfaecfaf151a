#include "convert/FetchImage.h"
