#pragma once
// What Velk.dll exports. Inside the library VELK_BUILD is defined.
#ifdef VELK_BUILD
#define VELK_API __declspec(dllexport)
#else
#define VELK_API __declspec(dllimport)
#endif
