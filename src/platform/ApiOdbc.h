#pragma once
// The ODBC API's headers: the system's driver manager (unixODBC, or Windows' odbc32). On Windows
// they need windows.h first, without its min and max macros.
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <sql.h>
#include <sqlext.h>
