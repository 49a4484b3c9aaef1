// Client of the fault matrix: one FiscalPrinter object on the simulator's
// port runs every row of the matrix in turn. Before each operation it says
// "ARM n" and waits until the test has armed the row's fault (the file
// go<n>.arm appears in the exchange folder); after it, "OP n ..." and a wait
// for the fault to be cleared (go<n>.reset); then Reset, what the object
// believes afterwards, and a wait until the test has read the register's
// state (go<n>.next).
//
// usage: cscript //nologo fault_client.js PORT FOLDER
// FOLDER holds rows.txt, one operation name per line.

var port = parseInt(WScript.Arguments(0), 10);
var folder = WScript.Arguments(1);
var files = new ActiveXObject("Scripting.FileSystemObject");
var printer = new ActiveXObject("VUDAdaza.FiscalPrinter");

// Wine's script host has neither WScript.Sleep nor WScript.StdIn, so the
// wait polls the folder; the test answers within milliseconds.
function waitFor(name) {
    var path = folder + "\\" + name;
    var deadline = new Date().getTime() + 60000;
    while (new Date().getTime() < deadline) {
        if (files.FileExists(path)) return true;
    }
    WScript.Echo("TIMEOUT " + name);
    return false;
}

function outcome() {
    return "code=" + printer.ErrorCode + " status=" + printer.Status + " message=" + printer.ErrorMessage;
}

// What each operation needs before it, and the operation itself.
var operations = {
    item: {
        before: function () { printer.BeginReceipt(); },
        run: function () { printer.PrintRecItem("Bread", 0, 4590, false, 2, 101); }
    },
    payment: {
        before: function () {
            printer.BeginReceipt();
            printer.PrintRecItem("Milk", 0, 8990, false, 1, 102);
        },
        run: function () { printer.Payment(3, 10000); }
    },
    cashin: { before: function () {}, run: function () { printer.CashIn(2500); } },
    cashout: { before: function () {}, run: function () { printer.CashOut(2500); } },
    zreport: { before: function () {}, run: function () { printer.PrintZReport(0); } },
    xreport: { before: function () {}, run: function () { printer.PrintXReport(0); } },
    status: { before: function () {}, run: function () { var mode = printer.FiscalMode; } }
};

printer.Open(port);
WScript.Echo("OPEN " + outcome());
var rows = files.OpenTextFile(folder + "\\rows.txt", 1);
for (var n = 0; !rows.AtEndOfStream; ++n) {
    var operation = operations[rows.ReadLine()];
    operation.before();
    WScript.Echo("BEFORE " + n + " " + outcome());
    WScript.Echo("ARM " + n);
    if (!waitFor("go" + n + ".arm")) break;
    // A failure must come as ErrorCode, never as a script error.
    try {
        operation.run();
    } catch (e) {
        WScript.Echo("EXCEPTION " + n + " " + (e.number >>> 0).toString(16) + " " + e.description);
    }
    WScript.Echo("OP " + n + " " + outcome() + "|sales=" + (printer.SalesRecOpened ? 1 : 0));
    if (!waitFor("go" + n + ".reset")) break;
    printer.Reset();
    WScript.Echo("RESET " + n + " " + outcome() + "|sales=" + (printer.SalesRecOpened ? 1 : 0));
    if (!waitFor("go" + n + ".next")) break;
}
rows.Close();

// A number without an integer value reaches no member: the script gets an
// error, the register nothing. Then a receipt begun and cancelled before
// any line reached the register.
var nans = [
    function () { printer.CashIn(parseFloat("")); },
    function () { printer.CashOut(Infinity); },
    function () { printer.BeginReceipt(); printer.PrintRecItem("Bread", 0, parseFloat(""), false, 1, 101); }
];
for (var i = 0; i < nans.length; ++i) {
    try {
        nans[i]();
        WScript.Echo("NAN " + i + " none " + outcome());
    } catch (e) {
        WScript.Echo("NAN " + i + " " + (e.number >>> 0).toString(16) + " " + outcome());
    }
}
printer.CancelReceipt();
WScript.Echo("CANCEL " + outcome() + "|sales=" + (printer.SalesRecOpened ? 1 : 0));
printer.CashIn(100);
WScript.Echo("AFTERCANCEL " + outcome());
printer.Close();
WScript.Echo("END");
