#pragma once
// The port of a named SQL Server instance, asked of the SQL Server Browser
// (UDP port 1434, [MC-SQLR]) within a time limit. FreeTDS asks it itself in
// 16 tries a second apart whatever the login time-out, so a connection to
// host\instance asks here first and hands the driver host and port.

#include <string>

#include "platform/data/ConnectionKeys.h"

namespace data {

// The TCP port of `instance` on `host`, asked once a second until `seconds`
// have passed. Raises EDatabaseError "Unable to connect: ..." when the host
// is unknown, the browser refuses (nothing listens), does not answer in
// time, or answers without a TCP port; the message names neither the host
// nor the instance (no value of a connection string is ever shown).
int sql_server_instance_port(const std::string& host, const std::string& instance, int seconds);

// A FreeTDS connection with a Server of the form host\instance and no Port
// turned into Server=host and Port=N, the port asked of the browser within
// `seconds`; any other connection is left as it is.
void with_instance_port(DriverConnection& connection, int seconds);

}  // namespace data
