// Every text that octovuelco-hex.exe and its window show, in one place for a
// translator: each message is its parts, and a name (or a reason) goes
// between two parts. They reach the window through its wide-character
// interface, whatever the code page.
#pragma once

#include <string_view>

namespace octovuelco::windows::texts {

using parts2 = std::string_view[2];
using parts3 = std::string_view[3];
using parts4 = std::string_view[4];

// The names given.
inline constexpr parts2 device_name = {
    "ERROR: '",
    "' tiene un nombre que Windows reserva para un dispositivo (CON, PRN, AUX, NUL, COM1 a "
    "COM9, LPT1 a LPT9): cambiele el nombre\n"};
inline constexpr parts2 trimmed_name = {
    "ERROR: '",
    "' termina en punto o en espacio, y Windows abriria otro fichero con ese nombre: cambiele "
    "el nombre\n"};
inline constexpr parts2 is_folder = {"ERROR: '", "' es una carpeta, no un fichero\n"};
inline constexpr parts2 is_hex = {"ERROR: El fichero '",
                                  "' ya es un .hex y no se convierte de nuevo\n"};
inline constexpr parts2 name_too_long = {"ERROR: El nombre de '", "' es demasiado largo\n"};
// Source, its target, and the name that took that target first.
inline constexpr parts4 same_target = {"ERROR: '", "' no se convierte: su .hex seria '",
                                       "', el mismo que el de '",
                                       "'. Cambie el nombre de uno de los dos\n"};

// The target.
inline constexpr parts3 write_failed = {"ERROR: No se ha podido escribir el fichero '",
                                        "': ", "\n"};
// Windows' own words for a failure, then its code.
inline constexpr std::string_view error_code[] = {" (error ", ")"};
inline constexpr std::string_view reason_in_use =
    "esta abierto en otro programa; cierrelo y vuelva a intentarlo";
inline constexpr std::string_view reason_not_replaced =
    "esta en uso o no hay permiso para sustituirlo";
inline constexpr std::string_view reason_no_permission =
    "no hay permiso para escribir en su carpeta";
inline constexpr std::string_view reason_write_protected =
    "el disco esta protegido contra escritura";
inline constexpr std::string_view reason_disk_full = "no queda espacio en el disco";
inline constexpr std::string_view reason_name_too_long = "el nombre es demasiado largo";
inline constexpr std::string_view reason_folder = "ya hay una carpeta con ese nombre";
inline constexpr parts2 read_only = {
    "ERROR: '",
    "' es de solo lectura y no se sustituye. Si quiere uno nuevo, quitele el atributo Solo "
    "lectura en sus Propiedades\n"};
// The source and the target.
inline constexpr parts3 same_file = {"ERROR: '", "' es el mismo fichero que '",
                                     "' (un enlace): no se sustituye\n"};
inline constexpr parts2 not_a_dump = {
    "ERROR: '",
    "' ya existe y no es un volcado de octovuelco, asi que no se sustituye. Si quiere uno "
    "nuevo, cambiele el nombre o muevalo a otra carpeta\n"};
inline constexpr parts2 written = {"Escrito '", "'\n"};

// Started with no file.
inline constexpr std::string_view usage =
    "octovuelco-hex escribe cada fichero que recibe en hexadecimal, en un fichero .hex a su "
    "lado: firmware.bin en firmware.hex.\n"
    "USO: arrastre ficheros sobre octovuelco-hex.exe en el Explorador de archivos, o envielos "
    "con su entrada del menu \"Enviar a\".\n";

// The window: the wait for a key, and the progress line (printf forms).
inline constexpr std::string_view press_a_key = "Pulse una tecla para cerrar esta ventana.\n";
inline constexpr char progress_of[] = "Escribiendo el .hex: %d %% de %llu MB";
inline constexpr char progress[] = "Escribiendo el .hex: %d MB";
inline constexpr char flushing[] = "Guardando el .hex en el disco...";

}  // namespace octovuelco::windows::texts
