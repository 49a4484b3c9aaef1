// Client of the paper-out cases of examples_e2e.py: one sales receipt in
// which the register runs out of paper at one step, the rule of the
// recovery guide applied once paper is in again.
//
// Before the step it puts the file out.ready into FOLDER and waits until
// the test has taken the paper out (out.done appears); after the refused
// step it puts in.ready and waits for in.done. Then: while the object
// still has the receipt open, the refused call is made again and the
// receipt goes on; when the refused call was the receipt's first line, the
// register opened no receipt and the sale starts again from BeginReceipt.
//
// usage: cscript //nologo paper_client.js PORT FOLDER STEP
// STEP is one of item, item2, discount, comment, payment.

var port = parseInt(WScript.Arguments(0), 10);
var folder = WScript.Arguments(1);
var refused = WScript.Arguments(2);
var files = new ActiveXObject("Scripting.FileSystemObject");
var printer = new ActiveXObject("VUDAdaza.FiscalPrinter");

// Wine's script host has no WScript.Sleep: the wait polls the folder.
function waitFor(name) {
    var path = folder + "\\" + name;
    var deadline = new Date().getTime() + 60000;
    while (new Date().getTime() < deadline) {
        if (files.FileExists(path)) return true;
    }
    WScript.Echo("TIMEOUT " + name);
    return false;
}

function mark(name) {
    files.CreateTextFile(folder + "\\" + name, true).Close();
}

function report(step) {
    WScript.Echo(step + ": " + printer.ErrorCode + " " + printer.ErrorMessage);
    return printer.ErrorCode == 0;
}

var steps = [
    { name: "item", run: function () { printer.PrintRecItem("Bread", 0, 4590, false, 2, 101); } },
    { name: "item2", run: function () { printer.PrintRecItem("Milk", 0, 8990, false, 1, 102); } },
    { name: "discount", run: function () { printer.PrintDiscount("Club", 0, 500); } },
    { name: "comment", run: function () { printer.SetComment("Thank you"); } },
    { name: "payment", run: function () { printer.Payment(3, 0); } }
];

printer.Open(port);
report("Open");
printer.BeginReceipt();
report("BeginReceipt");
var at = 0;
while (steps[at].name != refused) {
    steps[at].run();
    report(steps[at].name);
    ++at;
}
mark("out.ready");
if (waitFor("out.done")) {
    steps[at].run();
    report("refused(" + steps[at].name + ")");
    WScript.Echo("SalesRecOpened: " + (printer.SalesRecOpened ? -1 : 0));
    mark("in.ready");
    if (waitFor("in.done")) {
        if (!printer.SalesRecOpened) {
            at = 0;
            printer.BeginReceipt();
            report("BeginReceipt");
        }
        for (; at < steps.length; ++at) {
            steps[at].run();
            if (!report(steps[at].name)) break;
        }
        WScript.Echo("SalesRecOpened: " + (printer.SalesRecOpened ? -1 : 0));
    }
}
printer.Close();
