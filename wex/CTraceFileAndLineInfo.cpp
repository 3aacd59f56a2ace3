#include "wex/CTraceFileAndLineInfo.h"
