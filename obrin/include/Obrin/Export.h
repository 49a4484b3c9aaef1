#pragma once
// What Obrin.dll exports. Inside the library OBRIN_BUILD is defined.
#ifdef OBRIN_BUILD
#define OBRIN_API __declspec(dllexport)
#else
#define OBRIN_API __declspec(dllimport)
#endif
