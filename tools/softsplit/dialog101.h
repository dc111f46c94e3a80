/* The smoothing dialog, resource 101: identifiers and layout in dialog units. Shared by
 * the Windows resource script and the plug-in code, so both describe the same dialog. */
#ifndef VEXO_SOFTSPLIT_DIALOG101_H
#define VEXO_SOFTSPLIT_DIALOG101_H

#define IDD_SMOOTHING 101
#define IDC_PERCENT 1000

#define SMOOTHING_W 169
#define SMOOTHING_H 66
#define OK_X 112
#define OK_Y 45
#define CANCEL_X 59
#define CANCEL_Y 45
#define BUTTON_W 50
#define BUTTON_H 14
#define LABEL_X 7
#define LABEL_Y 9
#define LABEL_W 80
#define LABEL_H 8
#define PERCENT_X 92
#define PERCENT_Y 7
#define PERCENT_W 70
#define PERCENT_H 14

#endif
