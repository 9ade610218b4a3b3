# How our Windows sources see <windows.h>: the lean header, no min and max
# macros to clash with std::min and std::max, and the wide (W) API under the
# plain names. Given to every target of the Windows build through
# velk_platform, and to the Wine checks' cross-compiled program
# (tests/win), so both compile the Win32 code alike.
set(VELK_WINDOWS_DEFINITIONS WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
