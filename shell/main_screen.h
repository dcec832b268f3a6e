// The fixed main screen: banner, operator line, credit box, column header
// and menu line, and the clearing of the side panel.
#pragma once

extern const char Banner_Text[];
extern const char Column_Header_Text[];
extern const char Menu_Line_Text[];
extern const char History_Key_Text[];
extern const char Credit_Top_Text[];
extern const char Credit_Text[];
extern const char Contact_Phone_Text[];
extern const char Credit_Bottom_Text[];

// Clears the screen and draws banner, operator line, credit box and column
// header; leaves the colour at white on black, the cursor behind the header.
void Draw_Main_Screen(void);
// Draws the menu line under the page table and names the history key at
// row 2, column 60.
void Draw_Menu_Line(void);
// Blanks the side panel (rows 5 to 17 from column 60) in white on black.
void Clear_Side_Panel(void);
