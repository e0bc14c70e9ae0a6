#include "app/BatchScripts.h"
