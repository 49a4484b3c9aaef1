' Один чек без двойной печати, даже если связь с регистратором прервётся
' посреди чека.
'
' Ошибка обмена (ErrorCode 5), "занят" (6) или "нет ответа" (7) посреди чека
' не говорят, что сделал регистратор: он мог выполнить команду, ответ на
' которую потерян, а мог и не получить её. Поэтому:
'   1. до чека запомнить номер последнего чека (LastRecNumber);
'   2. после такой ошибки вызвать Reset: он читает состояние регистратора и
'      аннулирует чек, если тот ещё открыт (на ленте "ЧЕК АННУЛИРОВАН");
'      пока связи нет, Reset повторять;
'   3. если номер последнего чека вырос, регистратор закрыл чек: продажа
'      состоялась, повторять её нельзя. Иначе пробить чек заново.
' Отказ регистратора по существу (нет бумаги, неверный пароль, ...) не
' повторяется: чек аннулируется, причина показывается оператору.
'
' Запуск:  cscript //nologo recovery.vbs [номер COM-порта]   (по умолчанию COM5)
' Файл сохранён в кодировке Windows-1251.
Option Explicit

Const ptTavroCashPay = 3
Const eTavroProtocol = 5
Const eTavroBusy = 6
Const eTavroNoAnswer = 7

Dim port, printer, before, after, attempt, sold, reason
port = 5
If WScript.Arguments.Count > 0 Then port = CLng(WScript.Arguments(0))

Set printer = CreateObject("VUDAdaza.FiscalPrinter")

' Печатает итог последнего вызова и возвращает, удался ли он.
Function Check(stepName)
    WScript.Echo stepName & ": " & printer.ErrorCode & " " & printer.ErrorMessage
    Check = printer.Succeeded
End Function

Function IsLineError(code)
    IsLineError = (code = eTavroProtocol Or code = eTavroBusy Or code = eTavroNoAnswer)
End Function

' Пробивает чек; True, когда все вызовы удались и регистратор закрыл чек.
Function SellOnce()
    SellOnce = False
    printer.BeginReceipt
    If Not Check("BeginReceipt") Then Exit Function
    printer.PrintRecItem "Хлеб", 0, 4590, False, 2, 101
    If Not Check("PrintRecItem") Then Exit Function
    printer.PrintRecItem "Молоко", 0, 8990, False, 1, 102
    If Not Check("PrintRecItem") Then Exit Function
    ' Скидка 9,90 на молоко (тип 2: сумма со строки): сбой на ней лечится
    ' так же, как на строке товара.
    printer.PrintDiscountEx 2, 990
    If Not Check("PrintDiscountEx") Then Exit Function
    ' Сумма 0: оплатить остаток точно.
    printer.Payment ptTavroCashPay, 0
    If Not Check("Payment") Then Exit Function
    SellOnce = Not printer.SalesRecOpened
End Function

' Ждёт seconds секунд. WScript.Sleep есть в cscript Windows, но не в cscript
' Wine (там он даёт ошибку 445): тогда ожидание идёт по часам Timer, с
' учётом перехода через полночь.
Sub Pause(seconds)
    Dim start, elapsed
    On Error Resume Next
    WScript.Sleep seconds * 1000
    If Err.Number = 0 Then Exit Sub
    On Error GoTo 0
    start = Timer
    Do
        elapsed = Timer - start
        If elapsed < 0 Then elapsed = elapsed + 86400
    Loop While elapsed < seconds
End Sub

' Согласует объект с регистратором; пока связи нет, повторяет Reset.
' Регистратор, у которого пропало питание, после включения отвечает как
' заново подключённый (а USB-переходник может появиться заново): если Reset
' не удался, порт открывается снова. Open сам аннулирует открытый чек.
Function Recover()
    Dim i
    Recover = False
    For i = 1 To 10
        printer.Reset
        If Check("Reset") Then
            Recover = True
            Exit Function
        End If
        printer.Close
        printer.Open port
        Check "Open"
        Pause 1
    Next
End Function

printer.Open port
If Not Check("Open") Then WScript.Quit 1
before = printer.LastRecNumber
If Not Check("LastRecNumber") Then WScript.Quit 1

sold = False
For attempt = 1 To 3
    WScript.Echo "Attempt: " & attempt
    If SellOnce() Then
        sold = True
        Exit For
    End If
    reason = printer.ErrorCode
    ' Reset и при отказе регистратора: чек не должен остаться открытым.
    If Not Recover() Then Exit For
    after = printer.LastRecNumber
    If Not Check("LastRecNumber") Then Exit For
    If after <> before Then
        ' Чек закрыт регистратором до обрыва связи: продажа состоялась.
        sold = True
        Exit For
    End If
    If Not IsLineError(reason) Then Exit For
Next

WScript.Echo "Sold: " & CLng(sold)
printer.Close
Check "Close"
