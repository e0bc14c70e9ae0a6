#include "app/DispatchUrl.h"
