// Requests to the dispatch server: the pages opened in the browser and the
// background submission of an address.
#pragma once
#include <cstdint>
#include <string>

namespace nmb {

// The dispatch base (HKCU maker key "disp", or the default) with pc, rc and
// the product key's cd, dcc, drc, sid and the machine-wide mo.
std::string BuildDispatchURL(int32_t resellerCode, const std::string& productKey, const std::string& productCode);

// The text after the base for one operation; the address counts only for
// operation code "21". Reads "lang" from the product key now.
std::string RequestSuffix(const std::string& operationCode, const std::string& address);

// Opens the page of the operation code in the default browser.
void OpenDispatchPage(int operationCode);

// Sends the address to the dispatch server; returns within the download
// engine's 7000 ms wait whatever the network does, and shows nothing.
void SendMailAddress(const std::string& address);

}  // namespace nmb
