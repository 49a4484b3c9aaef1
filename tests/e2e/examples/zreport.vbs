' The day's Z report as a POS application asks for it, with the object's
' codes and the number of the next Z report printed for the test.
' usage: cscript //nologo zreport.vbs PORT
Option Explicit
Dim printer
Set printer = CreateObject("VUDAdaza.FiscalPrinter")
printer.Open CLng(WScript.Arguments(0))
WScript.Echo "Open: " & printer.ErrorCode & " " & printer.ErrorMessage
printer.PrintZReport 0
WScript.Echo "PrintZReport: " & printer.ErrorCode & " " & printer.ErrorMessage
WScript.Echo "ZReportNumber: " & printer.ZReportNumber
printer.Close
