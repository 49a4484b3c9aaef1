// The register's fixed code pages. Its texts never depend on the code pages
// of the Windows system it is attached to: the same till may run under any
// locale, and the register prints the same letters under all of them.
#pragma once

// Texts on the line, both ways.
constexpr unsigned kTavroDeviceCodePage = 866;
// The 8-bit texts the driver takes and the fiscal printer object hands on:
// the ANSI code page of the systems the register was made for.
constexpr unsigned kTavroAnsiCodePage = 1251;
