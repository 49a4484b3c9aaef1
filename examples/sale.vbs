' Продажа через сервер автоматизации VUDAdaza: чек на два товара с оплатой
' наличными и сдачей, затем изъятие, которое регистратор отклоняет.
'
' Запуск:  cscript //nologo sale.vbs [номер COM-порта]   (по умолчанию COM5)
' 32-битный сервер вызывается из 32-битного cscript
' (C:\Windows\SysWOW64\cscript.exe), 64-битный - из обычного.
'
' Обычная ошибка не вызывает ошибку сценария: после каждого вызова смотрите
' Failed/Succeeded, а причину - в ErrorCode и ErrorMessage.
' Файл сохранён в кодировке Windows-1251.
Option Explicit

Const ptTavroCashPay = 3

Dim port, printer
port = 5
If WScript.Arguments.Count > 0 Then port = CLng(WScript.Arguments(0))

Set printer = CreateObject("VUDAdaza.FiscalPrinter")

' Печатает итог последнего вызова: шаг, код ошибки и её текст.
Sub Report(stepName)
    WScript.Echo stepName & ": " & printer.ErrorCode & " " & printer.ErrorMessage
End Sub

printer.Open port
Report "Open"
If printer.Failed Then WScript.Quit 1

printer.BeginReceipt
Report "BeginReceipt"
' Наименование, налоговая группа, цена в копейках, дробное количество,
' количество, артикул.
printer.PrintRecItem "Хлеб", 0, 4590, False, 2, 101
Report "PrintRecItem"
printer.PrintRecItem "Молоко", 0, 8990, False, 1, 102
Report "PrintRecItem"
' Комментарий к оплате необязателен. Получено 200,00: сдача 18,30.
printer.Payment ptTavroCashPay, 20000
Report "Payment"
WScript.Echo "SalesRecOpened: " & CLng(printer.SalesRecOpened)

' Изъятие больше, чем есть в ящике: регистратор откажет, код 20.
printer.CashOut 1000000
Report "CashOut"
WScript.Echo "CashSum: " & printer.CashSum

printer.Close
Report "Close"
