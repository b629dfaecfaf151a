#include "text/System.h"
