#!/usr/bin/env python3
"""Times two readers of the text on random images, each as octovuelco writes
it (one line) and split into lines of at most 4096 characters (fold -s -w
4096, which breaks only after a value), and prints a Markdown table.

  bench/readers.py [--limit=SECONDS] [OCTOVUELCO]

Yosys: read_verilog of a byte memory loaded by $readmemh, as synthesis
starts. GHDL: a VHDL-2008 function that reads the text with textio, one
readline per line and one hread per value, elaborated and run (with the
stack unlimited, which a memory of 1 MiB needs). A run past
--limit (150 s) is stopped and shown as such, and the larger sizes of that
reader and form are not tried.
"""
import os
import random
import shutil
import subprocess
import tempfile
import time

import cli

SIZES = [("64 KiB", 64 << 10), ("256 KiB", 256 << 10), ("1 MiB", 1 << 20)]

VERILOG = """module rom(input clk, input [19:0] addr, output reg [7:0] data);
  reg [7:0] mem [0:%d];
  initial $readmemh("image.hex", mem);
  always @(posedge clk) data <= mem[addr];
endmodule
"""

# Skips the address marker, then reads every value of every line.
VHDL = """library ieee;
use ieee.std_logic_1164.all;
use std.textio.all;

entity tb is
end entity;

architecture run of tb is
  type bytes_t is array (0 to %d) of std_logic_vector(7 downto 0);
  impure function load(name : string) return bytes_t is
    file f : text open read_mode is name;
    variable l : line;
    variable c : character;
    variable good : boolean;
    variable i : natural := 0;
    variable m : bytes_t := (others => (others => '0'));
  begin
    while not endfile(f) loop
      readline(f, l);
      if l'length > 0 and l(l'left) = '@' then
        while l'length > 0 and l(l'left) /= ' ' loop
          read(l, c);
        end loop;
      end if;
      loop
        hread(l, m(i), good);
        exit when not good;
        i := i + 1;
        exit when i > m'high;
      end loop;
    end loop;
    return m;
  end function;
  constant rom : bytes_t := load("image.hex");
begin
  process
  begin
    report "last " & to_hstring(rom(rom'high));
    wait;
  end process;
end architecture;
"""


def timed(command, folder, limit):
    start = time.monotonic()
    try:
        result = subprocess.run(command, cwd=folder, timeout=limit, capture_output=True, text=True)
    except subprocess.TimeoutExpired:
        return None, f"> {limit} s"
    if result.returncode != 0:
        said = (result.stderr or result.stdout).strip().splitlines()
        return None, f"failed (status {result.returncode}{': ' + said[-1] if said else ''})"
    return result.stdout + result.stderr, f"{time.monotonic() - start:.2f} s"


def yosys(folder, size, limit):
    with open(os.path.join(folder, "rom.v"), "w") as f:
        f.write(VERILOG % (size - 1))
    return timed(["yosys", "-q", "-p", "read_verilog rom.v"], folder, limit)[1]


def ghdl(folder, size, last, limit):
    with open(os.path.join(folder, "tb.vhd"), "w") as f:
        f.write(VHDL % (size - 1))
    for step in (["ghdl", "-a", "--std=08", "tb.vhd"], ["ghdl", "-e", "--std=08", "tb"]):
        subprocess.run(step, cwd=folder, check=True, capture_output=True)
    # The image's array is on the stack: 1 MiB of it takes more than the
    # usual 8 MiB, and GHDL then dies of a segmentation fault.
    out, shown = timed(["sh", "-c", "ulimit -s unlimited && ghdl -r --std=08 tb"], folder, limit)
    # The last value read proves that the whole image was.
    if out is not None and f"last {last:02X}" not in out:
        return "failed: the image was not read whole"
    return shown


def main():
    opts, exe, here = cli.arguments()
    limit = int(opts.get("limit", 150))
    versions = [subprocess.run([tool, "--version"], capture_output=True, text=True).stdout
                .splitlines()[0] for tool in ("yosys", "ghdl")]
    print("; ".join(versions))
    print("| reader | image | one line, as octovuelco writes it | lines of 4096 (`fold -s -w 4096`) |")
    print("|---|---|---|---|")
    work = tempfile.mkdtemp(prefix="octovuelco-readers-")
    gave_up = set()
    try:
        for reader in ("Yosys", "GHDL"):
            for label, size in SIZES:
                data = random.Random(size).randbytes(size)
                row = []
                for form in ("one line", "split"):
                    if (reader, form) in gave_up:
                        row.append("not tried (a smaller image took longer than the limit)")
                        continue
                    folder = os.path.join(work, f"{reader}-{size}-{form}")
                    os.makedirs(folder)
                    with open(os.path.join(folder, "firmware.bin"), "wb") as f:
                        f.write(data)
                    with open(os.path.join(folder, "image.hex"), "wb") as f:
                        text = subprocess.run([exe, "firmware.bin"], cwd=folder, check=True,
                                              capture_output=True).stdout
                        if form == "split":
                            text = subprocess.run(["fold", "-s", "-w", "4096"], input=text,
                                                  check=True, capture_output=True).stdout
                        f.write(text)
                    shown = (yosys(folder, size, limit) if reader == "Yosys"
                             else ghdl(folder, size, data[-1], limit))
                    if shown.startswith(">"):
                        gave_up.add((reader, form))
                    row.append(shown)
                    shutil.rmtree(folder)
                print(f"| {reader} | {label} | {row[0]} | {row[1]} |", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
