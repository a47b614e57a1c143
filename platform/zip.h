#pragma once
// Zip archives: reading those that come from outside (zipreader.h, through libzip) and
// writing our own (zipwriter.h, our own writer).

#include "platform/zipreader.h"
#include "platform/zipwriter.h"
