#include "drawing_scene.h"

#include "epd_gui.h"

// Colour 0 is black ink in BWimage, 255 ink in RWimage; a text background of
// 255 leaves the blank pixels of each glyph cell untouched.
void Draw_Test_Scene(void) {
    // Four black dots of growing size.
    Gui_Draw_Point(3, 1, 0, 1, 1);
    Gui_Draw_Point(3, 15, 0, 2, 1);
    Gui_Draw_Point(5, 40, 0, 3, 1);
    Gui_Draw_Point(5, 55, 0, 4, 1);

    // Two solid black lines.
    Gui_Draw_Line(5, 5, 30, 110, 0, 1, 0);
    Gui_Draw_Line(5, 30, 45, 30, 0, 1, 0);

    // A black outline and a filled black rectangle.
    Gui_Draw_Rectangle(15, 5, 55, 45, 0, 0, 1);
    Gui_Draw_Rectangle(75, 5, 110, 30, 0, 1, 1);

    // A black circle and a red disc.
    Gui_Draw_Circle(150, 25, 18, 0, 0, 1);
    Gui_Draw_Circle(216, 25, 18, 255, 1, 1);

    // Two black strings and two red ones.
    Gui_Draw_Str(20, 50, "abcdefg", &Font12, 255, 0);
    Gui_Draw_Str(100, 50, "ABCabc012345", &Font16, 255, 0);
    Gui_Draw_Str(40, 70, "2.13\" E-Paper", &Font20, 255, 255);
    Gui_Draw_Str(60, 95, "KORVALINE", &Font24, 255, 255);
}
