#include "text/MemoryStream.h"
