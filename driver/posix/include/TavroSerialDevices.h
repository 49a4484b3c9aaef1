// The serial devices of this machine, for finding a register whose port
// nobody remembers: a USB adapter is named by what it says of itself
// ("FT232R USB UART"), so the technician sees which device is the
// register's cable. The list is libserialport's, which reads it from the
// system's own device records.
#pragma once

#include <string>
#include <vector>

struct TavroSerialDevice {
    std::string path;        // /dev/ttyUSB0
    std::string description; // as the system describes it
    bool usb = false;
    int vendorId = 0, productId = 0; // USB only
    std::string manufacturer, product, serialNumber;
};

// Every serial device, in the system's order. false with the reason in why
// (English) when the system would not list them; an empty list is no
// failure.
bool ListTavroSerialDevices(std::vector<TavroSerialDevice>& devices, std::string& why);
