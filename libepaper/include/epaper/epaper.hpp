// libepaper: the 2.13-inch black/white/red e-paper panel for your own programs.
//   epaper::Panel    open, show (full, fast, partial), clear, sleep, close
//   epaper::Picture  a three-ink picture, 250 x 122 or 122 x 250, from a PNG or drawn
//   epaper::Canvas   shapes and text of the five fonts on a Picture
//   epaper::Error    every failure: a message and a kind
#pragma once

#include "epaper/canvas.hpp"
#include "epaper/error.hpp"
#include "epaper/panel.hpp"
#include "epaper/picture.hpp"
#include "epaper/version.hpp"
