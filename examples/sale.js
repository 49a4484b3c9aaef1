// Продажа через сервер автоматизации VUDAdaza: чек на два товара с оплатой
// наличными и сдачей, затем изъятие, которое регистратор отклоняет.
//
// Запуск:  cscript //nologo sale.js [номер COM-порта]   (по умолчанию COM5)
// 32-битный сервер вызывается из 32-битного cscript
// (C:\Windows\SysWOW64\cscript.exe), 64-битный - из обычного.
//
// Обычная ошибка не бросает исключение: после каждого вызова смотрите
// Failed/Succeeded, а причину - в ErrorCode и ErrorMessage.
// Файл сохранён в кодировке Windows-1251.

var ptTavroCashPay = 3;

var port = WScript.Arguments.length > 0 ? parseInt(WScript.Arguments(0), 10) : 5;
var printer = new ActiveXObject("VUDAdaza.FiscalPrinter");

// Печатает итог последнего вызова: шаг, код ошибки и её текст.
function report(stepName) {
    WScript.Echo(stepName + ": " + printer.ErrorCode + " " + printer.ErrorMessage);
}

printer.Open(port);
report("Open");
if (printer.Failed) WScript.Quit(1);

printer.BeginReceipt();
report("BeginReceipt");
// Наименование, налоговая группа, цена в копейках, дробное количество,
// количество, артикул.
printer.PrintRecItem("Хлеб", 0, 4590, false, 2, 101);
report("PrintRecItem");
printer.PrintRecItem("Молоко", 0, 8990, false, 1, 102);
report("PrintRecItem");
// Комментарий к оплате необязателен. Получено 200,00: сдача 18,30.
printer.Payment(ptTavroCashPay, 20000);
report("Payment");
WScript.Echo("SalesRecOpened: " + (printer.SalesRecOpened ? -1 : 0));

// Изъятие больше, чем есть в ящике: регистратор откажет, код 20.
printer.CashOut(1000000);
report("CashOut");
WScript.Echo("CashSum: " + printer.CashSum);

printer.Close();
report("Close");
