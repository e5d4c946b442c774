#pragma once
// The command layer's own header now provides these; kept so includes keep working.
#include "lib/commands.h"
