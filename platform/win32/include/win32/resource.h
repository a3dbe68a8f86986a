// Resources of a module: strings, icons and raw data (skins, images,
// scripts), found by type and by id or name. Each program's build step
// registers its resource table with the module that holds it.
#pragma once

#include <cstddef>

#include "win32/base.h"

#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

// Types and names are ids (MAKEINTRESOURCEW), names ("JS"; compared
// without regard to case) or "#123" for an id. A null module is the program.
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
BOOL FreeResource(HGLOBAL hResData);

// Copies at most nBufferMax - 1 characters and a terminator; returns the
// count copied. With nBufferMax 0 *lpBuffer receives a read-only pointer to
// the text (not terminated) and the result is its length. 0 when missing.
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int nBufferMax);

// Icons come from RT_GROUP_ICON resources. LoadIconW gives one shared handle
// per icon; LoadImageW gives a new handle unless LR_SHARED is set.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_DEFAULTSIZE 0x00000040
#define LR_SHARED 0x00008000
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
// Only the system cursors (a null module) exist.
HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
// Shared icons stay; FALSE for a handle that is not an icon.
BOOL DestroyIcon(HICON hIcon);

namespace win32 {

// One resource of a table: type and name as for FindResourceW, and its bytes.
// RT_STRING entries hold UTF-8 text.
struct ResourceEntry {
  LPCWSTR type;
  LPCWSTR name;
  const unsigned char* data;
  size_t size;
};

// Adds resources to a module (entries and their data must live for the
// whole run); a later entry of the same type and name replaces an earlier one.
void RegisterResources(HMODULE module, const ResourceEntry* entries, size_t count);

}  // namespace win32
