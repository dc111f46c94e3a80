// Message codes a plug-in sends to the host window. A get request has an odd code and
// is answered through ReturnData inside the send; the set request for the same table
// has the next even code and carries (address of the first record, record count).
#pragma once

namespace vexo {

inline constexpr unsigned kWmUser = 1024;

enum HostMessage : unsigned {
    HM_COMMAND = kWmUser + 200,  // 1224, first parameter HC_GETEDITMODE or HC_IMPORTDONE
    HM_GETPOINTS = 1225,
    HM_SETPOINTS = 1226,
    HM_GETFACES = 1227,
    HM_SETFACES = 1228,
    HM_GETNORMALS = 1229,
    HM_SETNORMALS = 1230,
    HM_GETDIMENSIONS = 1231,
    HM_SETDIMENSIONS = 1232,
    HM_GETCONNECTIONS = 1233,
    HM_GETBINDINGS = 1237,
    HM_SETBINDINGS = 1238,
    HM_GETTEXTUREFACES = 1239,
    HM_SETTEXTUREFACES = 1240,
    HM_SETTEXTURENAMES = 1244,
    HM_SETOBJECTS = 1246,
    HM_SETANIMATIONS = 1248,
};

enum HostCommand : int {
    HC_GETEDITMODE = 101,  // answered with a pointer to the host's 32-bit edit mode
    HC_IMPORTDONE = 113,   // sent after the last table of an import; no answer
};

inline constexpr int EDIT_MODE_POINTS = 1;

inline constexpr int PLUGIN_TYPE_IMPORT = 1;
inline constexpr int PLUGIN_TYPE_TOOL = 3;

}  // namespace vexo
