// What the library exports; everything else in it stays inside.
#pragma once

#define EPAPER_API __attribute__((visibility("default")))
