#include "convert/CodePage.h"
