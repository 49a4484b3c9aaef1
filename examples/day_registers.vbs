' Налоговые ставки и дневные регистры через сервер автоматизации VUDAdaza:
' таблица ставок по налоговым группам и тип налога, затем продажи и
' возвраты текущего дня по группам и их суммы.
'
' Запуск:  cscript //nologo day_registers.vbs [номер COM-порта]   (по умолчанию COM5)
' 32-битный сервер вызывается из 32-битного cscript
' (C:\Windows\SysWOW64\cscript.exe), 64-битный - из обычного.
'
' Объекты Taxes и DayRegisters выдаёт сам FiscalPrinter (свойства Taxes и
' DayRegisters); каждое чтение свойства заново читает их из регистратора.
' Ставки - с двумя знаками после запятой (2000 = 20,00 %), суммы - в копейках.
' Файл сохранён в кодировке Windows-1251.
Option Explicit

Const ttTavroNDS = 0

Dim port, printer, taxes, registers, group
port = 5
If WScript.Arguments.Count > 0 Then port = CLng(WScript.Arguments(0))

Set printer = CreateObject("VUDAdaza.FiscalPrinter")

' Итог шага по состоянию объекта: код, или код и текст ошибки.
Sub Report(stepName)
    WScript.Echo stepName & ": " & printer.ErrorCode & " " & printer.ErrorMessage
End Sub

printer.Open port
Report "Open"
If printer.Failed Then WScript.Quit 1

' Таблица налогов: число групп зависит от модели регистратора (5 или 6).
Set taxes = printer.Taxes
Report "Taxes"
If printer.Failed Then WScript.Quit 1
WScript.Echo "TaxCount: " & taxes.Count
For group = 0 To taxes.Count - 1
    WScript.Echo "Rate(" & group & "): " & taxes.Rates(group)
Next
If taxes.TaxType = ttTavroNDS Then
    WScript.Echo "TaxType: 0 налог включён в цену"
Else
    WScript.Echo "TaxType: 1 налог сверх цены"
End If

' Дневные регистры: всегда шесть групп.
Set registers = printer.DayRegisters
Report "DayRegisters"
If printer.Failed Then WScript.Quit 1
For group = 0 To registers.Count - 1
    WScript.Echo "Sales(" & group & "): " & registers.Sales(group)
Next
For group = 0 To registers.Count - 1
    WScript.Echo "Refunds(" & group & "): " & registers.Refunds(group)
Next
WScript.Echo "Total: " & registers.Total
WScript.Echo "RefundTotal: " & registers.RefundTotal

printer.Close
Report "Close"
