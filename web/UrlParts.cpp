#include "web/UrlParts.h"
