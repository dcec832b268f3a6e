// The page table: 18 users a page on rows 3 to 20, the selection bar, and
// paging through the user file.
#pragma once

#include <cstddef>
#include <cstdint>

extern int16_t Disp_Row_Start;   // 3
extern int16_t Disp_Row_End;     // 20
extern int16_t All_Row;          // rows per page, 18
extern int32_t Cur_User_P;       // page shown, -1 before the first
extern int16_t Cur_NO;           // row of the selection bar
extern int16_t Disp_Col;         // 1
extern int16_t Disp_Col2;        // 60, the side panel
constexpr size_t SIDE_PANEL_WIDTH = 21;   // columns 60 to 80
constexpr int16_t PAGE_ROWS = 18;
constexpr int16_t ROW_TEXT_SIZE = 56;   // 55 characters and the terminator
constexpr int16_t ROW_TEXT_MAX = ROW_TEXT_SIZE - 1;
extern char All_Disp[PAGE_ROWS][ROW_TEXT_SIZE];

// "＜已到尾了＞": fills the rows behind the last user when the next page loads.
extern const char End_Marker[];

// 1 when the next page (previous page) was loaded into All_Disp, 0 when
// there is none; neither draws anything.
int16_t Next_P(void);
int16_t Pront_P(void);
// 1 when the first page (last page) was loaded into All_Disp, 0 when it is
// the page shown already or the file holds no record; neither draws.
int16_t First_P(void);
int16_t Last_P(void);
void Out_All_Disp(void);
void Out_Hot(void);
void Out_Mon(void);
// Reads the record under the selection bar into My_Users (name converted).
int16_t Out_User_Record(void);
// Byte position of the record under the selection bar.
int32_t Selected_User_Pos(void);
// True when the record under the selection bar is still in the file; the
// read by Out_User_Record then found a whole record.
bool Selected_User_Exists(void);

// True when row holds the end marker.
bool Is_End_Marker(int16_t row);
// Formats the row text of My_Users (name converted) into row: the name cut
// to its 18 columns, the whole row to 55 bytes, neither splitting a GB2312
// character.
void Format_User_Row(char *row);
