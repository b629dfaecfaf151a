#include "text/Bytes.h"
