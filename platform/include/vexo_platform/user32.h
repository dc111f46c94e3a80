/* The user32 stand-in used by non-Windows builds: the handful of types, constants and
 * calls the plug-ins use, with the values and signatures of the Windows API, plus the
 * host-side hooks (window table, message-box handler, dialog driver) that a real user32
 * would provide through windows and message loops.
 *
 * One shared library (vexo_user32) holds the one window table, so the host and every
 * plug-in it loads see the same windows. Everything runs on the caller's thread; nothing
 * here is thread-safe, as nothing in the system uses threads.
 *
 * Windows builds include <windows.h> instead (see vexo_plugin/win32.hpp) and never build this. */
#ifndef VEXO_PLATFORM_USER32_H
#define VEXO_PLATFORM_USER32_H

#include <stdint.h>

#if defined(VEXO_USER32_BUILD)
#define VEXO_USER32_API __attribute__((visibility("default")))
#else
#define VEXO_USER32_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Calling-convention words of the Windows API; plain C calls here. */
#define WINAPI
#define CALLBACK
#define APIENTRY

typedef int BOOL;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;

/* Opaque handles, distinct types as in the Windows headers. */
typedef struct VexoHwnd__* HWND;
typedef struct VexoHinstance__* HINSTANCE;
typedef HINSTANCE HMODULE;

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define TRUE 1
#define FALSE 0

#define WM_USER 0x0400
#define WM_CLOSE 0x0010
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

#define BN_CLICKED 0

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_YESNO 0x00000004u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONMASK 0x000000F0u

#define LOWORD(l) ((WORD)(((UINT_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((UINT_PTR)(l)) >> 16) & 0xffff))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)(((WORD)(l)) | (((DWORD)(WORD)(h)) << 16)))
#define MAKEINTRESOURCEA(i) ((LPSTR)((UINT_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(r) ((((UINT_PTR)(r)) >> 16) == 0)

/* ---- The calls the plug-ins make (Windows signatures) ---- */

/* Calls the window procedure registered for `window` and returns its result; 0 for a
 * handle that is not a registered window (as user32 does for an invalid window). */
VEXO_USER32_API LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM first, LPARAM second);

/* Hands the box to the installed handler and returns its answer. Without a handler the
 * text and caption are printed to standard error, converted from Windows-1251 to UTF-8
 * (a null caption prints as "Error", the system's default caption), and IDOK is returned
 * whatever the buttons. */
VEXO_USER32_API int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

/* Runs a modal dialog: creates the dialog window, calls the procedure with WM_INITDIALOG
 * (second parameter `init`), then hands the dialog to the installed driver, which plays the
 * user (types text into controls, presses buttons through vexo_user32_press). Returns the
 * value given to EndDialog; -1 when no driver is installed, the driver declines to show the
 * dialog, or the driver returns without the dialog having ended. Controls exist for every
 * identifier asked for through GetDlgItem; their text starts empty. */
VEXO_USER32_API INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR template_name, HWND owner,
                                               DLGPROC procedure, LPARAM init);

/* The control `id` of a dialog that is running (created on first use); null if `dialog`
 * is not a running dialog. */
VEXO_USER32_API HWND WINAPI GetDlgItem(HWND dialog, int id);

/* Copies at most size - 1 characters of the window's text and a NUL; returns the number
 * of characters copied (0 for an unknown window or size < 1). */
VEXO_USER32_API int WINAPI GetWindowTextA(HWND window, LPSTR buffer, int size);

/* Replaces the window's text (null counts as empty); FALSE for an unknown window. */
VEXO_USER32_API BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);

/* Marks a running dialog as ended with `result`; DialogBoxParamA returns it once the
 * procedure call in progress returns. FALSE for a window that is not a running dialog. */
VEXO_USER32_API BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);

/* Formats like user32's wsprintfA: at most 1024 characters plus the NUL are written. */
VEXO_USER32_API int wsprintfA(LPSTR buffer, LPCSTR format, ...);

/* ---- Host-side hooks (not part of the Windows API) ---- */

/* A window procedure as the host registers it; `context` is handed back unchanged. */
typedef LRESULT (*VexoWindowProc)(void* context, HWND window, UINT message, WPARAM first, LPARAM second);

/* Creates a window whose messages go to `procedure`; never returns null. */
VEXO_USER32_API HWND vexo_user32_create_window(VexoWindowProc procedure, void* context);

/* Removes a window created above; later sends to it return 0. */
VEXO_USER32_API void vexo_user32_destroy_window(HWND window);

/* Receives every MessageBoxA call; returns the button the "user" pressed (IDOK, ...). */
typedef int (*VexoMessageBoxHandler)(void* context, HWND owner, LPCSTR text, LPCSTR caption, UINT style);

/* Installs `handler` (null restores the default stderr printer); returns nothing, the
 * previous handler and context are stored through the two out pointers when not null. */
VEXO_USER32_API void vexo_user32_set_message_box_handler(VexoMessageBoxHandler handler, void* context,
                                                         VexoMessageBoxHandler* previous,
                                                         void** previous_context);

/* Plays the user of a modal dialog. Called by DialogBoxParamA after WM_INITDIALOG, unless
 * the dialog ended during it. `template_name` is the DialogBoxParamA argument (an integer
 * resource such as MAKEINTRESOURCE(101) or a name). Return 0 to let the dialog run (the
 * driver then reads and types text and presses buttons before returning), non-zero to
 * refuse to show it (DialogBoxParamA then returns -1). */
typedef int (*VexoDialogDriver)(void* context, HWND dialog, LPCSTR template_name);

VEXO_USER32_API void vexo_user32_set_dialog_driver(VexoDialogDriver driver, void* context,
                                                   VexoDialogDriver* previous, void** previous_context);

/* Presses the button `id` of a running dialog: sends WM_COMMAND with
 * MAKEWPARAM(id, BN_CLICKED) and the control's handle to the dialog procedure. Returns the
 * procedure's result, 0 for a window that is not a running dialog. */
VEXO_USER32_API INT_PTR vexo_user32_press(HWND dialog, int id);

/* Sends any message to a running dialog's procedure; 0 for an unknown dialog. */
VEXO_USER32_API INT_PTR vexo_user32_dialog_send(HWND dialog, UINT message, WPARAM first, LPARAM second);

/* Whether a running dialog has been ended through EndDialog. */
VEXO_USER32_API BOOL vexo_user32_dialog_ended(HWND dialog);

/* The owner window a running dialog was created with (null for none). */
VEXO_USER32_API HWND vexo_user32_dialog_owner(HWND dialog);

/* Identifiers of the controls of a running dialog that exist so far, in creation order:
 * writes at most `capacity` of them and returns how many exist. */
VEXO_USER32_API int vexo_user32_dialog_controls(HWND dialog, int* ids, int capacity);

#ifdef __cplusplus
}
#endif

#endif
