#include "web/WebAccess.h"
