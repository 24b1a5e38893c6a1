// The drawing demo's scene: points, lines, rectangles, circles and four
// strings, drawn into BWimage and RWimage on the canvas set up by the caller.
#pragma once

void Draw_Test_Scene(void);
