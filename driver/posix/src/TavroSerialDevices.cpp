#include "TavroSerialDevices.h"

#include <libserialport.h>

namespace {

std::string TextOf(const char* text)
{
    return text ? std::string(text) : std::string();
}

// The list is freed however the copy below ends.
struct PortList {
    sp_port** ports = nullptr;
    ~PortList()
    {
        if (ports) sp_free_port_list(ports);
    }
};

} // namespace

bool ListTavroSerialDevices(std::vector<TavroSerialDevice>& devices, std::string& why)
{
    devices.clear();
    PortList list;
    if (sp_list_ports(&list.ports) != SP_OK) {
        char* message = sp_last_error_message();
        why = "the serial devices could not be listed: " + TextOf(message);
        sp_free_error_message(message);
        return false;
    }
    for (sp_port** p = list.ports; *p; ++p) {
        TavroSerialDevice d;
        d.path = TextOf(sp_get_port_name(*p));
        d.description = TextOf(sp_get_port_description(*p));
        if (sp_get_port_transport(*p) == SP_TRANSPORT_USB) {
            d.usb = true;
            sp_get_port_usb_vid_pid(*p, &d.vendorId, &d.productId);
            d.manufacturer = TextOf(sp_get_port_usb_manufacturer(*p));
            d.product = TextOf(sp_get_port_usb_product(*p));
            d.serialNumber = TextOf(sp_get_port_usb_serial(*p));
        }
        if (!d.path.empty()) devices.push_back(std::move(d));
    }
    return true;
}
