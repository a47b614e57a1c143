/* A library under the e-book library's file name that has its platform object but lacks the
 * functions that make converters. */
#include "bwebook.h"

static void setNothing(BWEBookPlatform *self, const char *path)
{
    (void)self;
    (void)path;
}

static BWEBookPlatform platform = {setNothing, setNothing};

__attribute__((visibility("default"))) BWEBookPlatform *setMacPlatform(void) { return &platform; }
__attribute__((visibility("default"))) void deleteMacPlatform(BWEBookPlatform *p) { (void)p; }
__attribute__((visibility("default"))) void log_enable(uint8_t enable) { (void)enable; }
