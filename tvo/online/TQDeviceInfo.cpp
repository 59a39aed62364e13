// Build, product, hardware and system version values of this installation.
#include "TQDeviceInfo.h"

#include <cctype>

#include "device_info.h"

#ifndef PETAL_VERSION
// Supplies the version, product and hardware values of this installation. build_id(),
// hardware_id() and os_version() work out their value at the first call and keep it in a static,
// while the functions that take a text compute afresh from it.
#define PETAL_VERSION "1.0"
#endif
#ifndef PETAL_BUILD
#define PETAL_BUILD "1"
#endif

const std::string& build_id()
{
    static const std::string id = std::string(PETAL_VERSION) + " (" + PETAL_BUILD + "-beta)";
    return id;
}

const std::string& product_name()
{
    static const std::string name = "Petal Slidehorn";
    return name;
}

int hardware_id_for_machine(const std::string& machine)
{
    if (machine == "iPhone1,1")
        return 1;
    if (machine == "iPhone1,2")
        return 2;
    if (machine == "iPod1,1")
        return 3;
    if (machine == "iPod2,1")
        return 4;
    return 0;
}

int hardware_id()
{
    static const int id = hardware_id_for_machine(device_info().machine);
    return id;
}

// Each run of digits is a number and anything else separates: "2.2.1" gives 2, 2, 1, -1, -1, -1.
// Numbers past the sixth are ignored.
std::array<int, 6> os_version_from_text(const std::string& text)
{
    std::array<int, 6> numbers;
    numbers.fill(-1);
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size() && count < numbers.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        long value = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            // No digit is added once the value has nine digits, so it stays at most 999999999 and
            // fits an int.
            if (value < 100000000)
                value = value * 10 + (text[i] - '0');
            ++i;
        }
        numbers[count++] = static_cast<int>(value);
    }
    return numbers;
}

const std::array<int, 6>& os_version()
{
    static const std::array<int, 6> version = os_version_from_text(device_info().systemVersion);
    return version;
}
