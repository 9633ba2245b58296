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
    "COM9, LPT1 a LPT9): cámbiele el nombre\n"};
inline constexpr parts2 trimmed_name = {
    "ERROR: '",
    "' termina en punto o en espacio, o una de sus carpetas, y Windows abriría otro archivo con "
    "ese nombre: cámbielo\n"};
inline constexpr parts2 is_folder = {"ERROR: '", "' es una carpeta, no un archivo\n"};
inline constexpr parts2 is_hex = {"ERROR: El archivo '",
                                  "' ya es un .hex y no se convierte de nuevo\n"};
inline constexpr parts2 name_too_long = {"ERROR: El nombre de '", "' es demasiado largo\n"};
// A target that two or more files of one drop would have: it, then each of
// them on a line, then what to do.
inline constexpr parts2 contested = {"ERROR: No se escribe '",
                                     "': sería el .hex de varios archivos a la vez:\n"};
inline constexpr parts2 contender = {"  '", "'\n"};
inline constexpr std::string_view contested_how =
    "Arrastre solo el que quiera convertir, o cambie el nombre de los demás\n";

// Files whose content is plainly not a memory image: the name, then the
// objcopy line that makes the image (rules/drop_rules.hpp writes it); for a
// .hex of another tool, the name given, the new name, then the line.
inline constexpr parts3 is_elf = {
    "ERROR: '",
    "' es un programa ELF, no la imagen de una memoria, y no se convierte. Saque la imagen con "
    "el objcopy de su compilador (arm-none-eabi-objcopy, riscv64-unknown-elf-objcopy...), en la "
    "carpeta del archivo, y arrastre el .bin:\n  ",
    "\n"};
inline constexpr parts3 is_intel_hex = {
    "ERROR: '",
    "' es un archivo Intel HEX, no la imagen de una memoria, y no se convierte. Saque la imagen "
    "con objcopy, en la carpeta del archivo, y arrastre el .bin:\n  ",
    "\n"};
inline constexpr parts3 is_srecord = {
    "ERROR: '",
    "' es un archivo S-record de Motorola, no la imagen de una memoria, y no se convierte. Saque "
    "la imagen con objcopy, en la carpeta del archivo, y arrastre el .bin:\n  ",
    "\n"};
inline constexpr parts4 hex_is_elf = {
    "ERROR: '",
    "' es un programa ELF, no un volcado de octovuelco ni la imagen de una memoria, y no se "
    "convierte. Cámbiele el nombre a '",
    "', saque la imagen con el objcopy de su compilador (arm-none-eabi-objcopy, "
    "riscv64-unknown-elf-objcopy...), en la carpeta del archivo, y arrastre el .bin:\n  ",
    "\n"};
inline constexpr parts4 hex_is_intel_hex = {
    "ERROR: '",
    "' es un archivo Intel HEX, no un volcado de octovuelco ni la imagen de una memoria, y no se "
    "convierte. Cámbiele el nombre a '",
    "', saque la imagen con objcopy, en la carpeta del archivo, y arrastre el .bin:\n  ", "\n"};
inline constexpr parts4 hex_is_srecord = {
    "ERROR: '",
    "' es un archivo S-record de Motorola, no un volcado de octovuelco ni la imagen de una "
    "memoria, y no se convierte. Cámbiele el nombre a '",
    "', saque la imagen con objcopy, en la carpeta del archivo, y arrastre el .bin:\n  ", "\n"};
inline constexpr parts2 names_taken = {
    "ERROR: '",
    "' no es la imagen de una memoria y no se convierte. Saque la imagen con objcopy; en su "
    "carpeta ya existen todos los nombres que se le propondrían (NOMBRE.bin, NOMBRE-imagen.bin "
    "a NOMBRE-imagen-9.bin, o para un .hex, NOMBRE.ihex a NOMBRE-9.ihex)\n"};
inline constexpr parts2 is_dump = {"ERROR: '",
                                   "' ya es un volcado de octovuelco y no se convierte de nuevo\n"};

// The target.
inline constexpr parts3 write_failed = {"ERROR: No se ha podido escribir el archivo '",
                                        "': ", "\n"};
// Windows' own words for a failure, then its code.
inline constexpr std::string_view error_code[] = {" (error ", ")"};
inline constexpr std::string_view reason_in_use =
    "está abierto en otro programa; ciérrelo y vuelva a intentarlo";
inline constexpr std::string_view reason_not_replaced =
    "está en uso o no hay permiso para sustituirlo";
inline constexpr std::string_view reason_no_permission =
    "no hay permiso para escribir en su carpeta";
inline constexpr std::string_view reason_write_protected =
    "el disco está protegido contra escritura";
inline constexpr std::string_view reason_disk_full = "no queda espacio en el disco";
inline constexpr std::string_view reason_name_too_long = "el nombre es demasiado largo";
inline constexpr std::string_view reason_folder = "ya hay una carpeta con ese nombre";
inline constexpr parts2 read_only = {
    "ERROR: '",
    "' es de solo lectura y no se sustituye. Si quiere uno nuevo, quítele el atributo Solo "
    "lectura en sus Propiedades\n"};
// The source and the target.
inline constexpr parts3 same_file = {"ERROR: '", "' es el mismo archivo que '",
                                     "' (un enlace): no se sustituye\n"};
inline constexpr parts2 not_a_dump = {
    "ERROR: '",
    "' ya existe y no es un volcado de octovuelco, así que no se sustituye. Si quiere uno "
    "nuevo, cámbiele el nombre o muévalo a otra carpeta\n"};
// Judged again when it is replaced: another program made or changed it
// while the dump was being written.
inline constexpr parts2 appeared = {
    "ERROR: '",
    "' no existía al empezar y otro programa lo ha creado mientras se escribía el volcado, así "
    "que no se sustituye\n"};
inline constexpr parts2 changed = {
    "ERROR: '", "' ha cambiado mientras se escribía el volcado, así que no se sustituye\n"};
// The source, read again after its last block: another program wrote it
// while it was read, so the dump would be of neither its old bytes nor its new.
inline constexpr parts2 source_changed = {
    "ERROR: '",
    "' ha cambiado mientras se volcaba (otro programa lo estaba escribiendo), así que no se "
    "escribe su .hex. Vuelva a arrastrarlo cuando ese programa haya terminado\n"};
inline constexpr parts2 written = {"Escrito '", "'\n"};

// Started with no file.
inline constexpr std::string_view usage =
    "octovuelco-hex escribe cada archivo que recibe en hexadecimal, en un archivo .hex a su "
    "lado: firmware.bin en firmware.hex.\n"
    "USO: arrastre archivos sobre octovuelco-hex.exe en el Explorador de archivos, o envíelos "
    "con su entrada del menú «Enviar a».\n";

inline constexpr std::string_view no_memory = "ERROR: No hay memoria suficiente\n";

// The window: the wait for a key, and the progress line (printf forms; %s
// is a size, "13,3 KiB", "600 MiB", as the page says them).
inline constexpr std::string_view press_a_key = "Pulse una tecla para cerrar esta ventana.\n";
inline constexpr char progress_of[] = "Escribiendo el .hex: %d %% de %s";
inline constexpr char progress[] = "Escribiendo el .hex: %s";
inline constexpr char checking_of[] = "Comprobando el .hex anterior: %d %% de %s";
inline constexpr char checking[] = "Comprobando el .hex anterior: %s";
inline constexpr char flushing[] = "Guardando el .hex en el disco...";

}  // namespace octovuelco::windows::texts
