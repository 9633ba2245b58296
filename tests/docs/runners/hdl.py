"""Verilog and VHDL blocks, run as the guide has the reader run them: beside
the guide's own test bench, through the simulators' commands it shows, the
memory's words then compared with the file's bytes."""
import os
import re

from docs.notes import checks as read_checks
from docs.oracle import compare, read_dump, words
from docs.runners import Runner
from docs.sandbox import Failure


# Which language each simulator of the guide runs.
SIMULATES = {"Icarus Verilog": "verilog", "Verilator": "verilog", "GHDL": "vhdl"}


def simulate(lang, ctx, env, outputs, only=None):
    """Runs the guide's commands for each simulator of lang (or the one named
    only), as written, with the outputs of the run before removed; yields
    each one's name once it has run, for its outputs to be checked."""
    found = [(name, text) for name, text in ctx.sims.items()
             if SIMULATES.get(name) == lang and only in (None, name)]
    if not found:
        raise Failure(f"no document given shows the commands that run a {lang} test bench "
                      "(a sh block with a simulator: note)")
    for name, text in found:
        for out in outputs:
            if os.path.exists(os.path.join(ctx.work, out)):
                os.remove(os.path.join(ctx.work, out))
        ctx.expect_ok(["sh", "-eu", "-c", text], ctx.work, f"{name}, as the guide runs it", env)
        yield name


class Verilog(Runner):
    lang = "verilog"
    tools = ("iverilog", "vvp", "verilator")

    def first(self, block, n, ctx):
        """Runs a recipe's module as the guide has the reader run it: saved as
        rom.v beside the guide's tb.v, through the guide's commands. The first
        check is of mem, which that test bench writes to loaded.hex; the others
        (rom with other parameters, or its other memories) go through a test
        bench of this script's, which instantiates rom as they say, under Icarus
        Verilog."""
        if not re.search(r"^module rom\b", block.text, re.M):
            raise Failure("a verilog block is a whole module named rom, which the guide's test "
                          "bench tb.v instantiates")
        if "tb.v" not in ctx.benches:
            raise Failure("no document of this language gives the test bench tb.v (a verilog "
                          "block with a file: tb.v note)")
        checks = [c.strip() for kind, v in block.notes if kind == "check" for c in v.split(";")]
        if not checks:
            raise Failure("a verilog block needs a check: comment saying what it loads")
        parsed = [c for kind, v in block.notes if kind == "check" for c in read_checks(v)]
        if parsed[0][:2] != (None, "mem"):
            raise Failure("a verilog block's first check is of mem, which the guide's tb.v writes")
        with open(os.path.join(ctx.work, "rom.v"), "w") as f:
            f.write(block.text)

        def load(data, form):
            with open(os.path.join(ctx.work, data), "rb") as f:
                return words(f.read(), form)
        # Verilator's C++ unoptimised, in a tenth of the time: make takes
        # MAKEFLAGS's variables as if they were on its command line.
        sim_env = dict(ctx.env, MAKEFLAGS="OPT_FAST=-O0 OPT_SLOW=-O0 OPT_GLOBAL=-O0")
        names = []
        with open(os.path.join(ctx.work, "tb.v"), "w") as f:
            f.write(ctx.benches["tb.v"])
        _, _, data, form = parsed[0]
        for name in simulate("verilog", ctx, sim_env, ["loaded.hex"]):
            compare(read_dump(os.path.join(ctx.work, "loaded.hex")), load(data, form),
                    f"{name}, the guide's tb.v, mem")
            names.append(name)
        ports, through = re.search(r"^module rom\s*\(([^)]*)\)", block.text, re.M), ""
        if ports:
            # Read through the port, as a design does: a wrong address fails
            # here, whatever mem holds.
            aw = re.search(r"\binput\s+(?:wire\s+)?\[(\d+):0\]\s*addr\b", ports.group(1))
            dw = re.search(r"\boutput\s+(?:reg\s+|wire\s+)?\[(\d+):0\]\s*data\b", ports.group(1))
            if not (aw and dw and re.search(r"\binput\s+(?:wire\s+)?clk\b", ports.group(1))):
                raise Failure("a rom with ports has input clk, input [N:0] addr and output [M:0] "
                              "data, which a design reads it through")
            want = load(data, form)[:1 << (int(aw.group(1)) + 1)]
            with open(os.path.join(ctx.work, "tb.v"), "w") as f:
                f.write(f"""module tb;
      reg clk = 0;
      reg [{aw.group(1)}:0] addr = 0;
      wire [{dw.group(1)}:0] data;
      integer i, f;
      rom u (.clk(clk), .addr(addr), .data(data));
      initial begin
        f = $fopen("port.hex", "w");
        for (i = 0; i < {len(want)}; i = i + 1) begin
          addr = i;
          #1 clk = 1;
          #1 clk = 0;
          $fdisplay(f, "%h", data);
        end
        $fclose(f);
        $finish;
      end
    endmodule
    """)
            for name in simulate("verilog", ctx, sim_env, ["port.hex"], only="Icarus Verilog"):
                compare(read_dump(os.path.join(ctx.work, "port.hex")), want,
                        f"{name}, data read through the port at each addr")
            through = "; the port read at each address under Icarus Verilog"
            with open(os.path.join(ctx.work, "tb.v"), "w") as f:
                f.write(ctx.benches["tb.v"])
        rest = parsed[1:]
        if rest:
            instances = {}
            for params, _, _, _ in rest:
                instances.setdefault(params, f"u{len(instances)}")
            outputs = [f"doc_mem{k}.out" for k in range(len(rest))]
            declared = "".join(f"  rom {'#(' + p + ') ' if p else ''}{u} ();\n"
                               for p, u in instances.items())
            dumps = "".join(f'    $writememh("{out}", {instances[p]}.{path});\n'
                            for out, (p, path, _, _) in zip(outputs, rest))
            with open(os.path.join(ctx.work, "tb.v"), "w") as f:
                f.write(f"module tb;\n{declared}  initial begin\n    #1;\n{dumps}    $finish;\n"
                        "  end\nendmodule\n")
            # Under Icarus alone: both simulators have loaded mem above, and
            # Verilator's build is most of a block's time.
            for name in simulate("verilog", ctx, sim_env, outputs, only="Icarus Verilog"):
                for out, (params, path, data, form) in zip(outputs, rest):
                    compare(read_dump(os.path.join(ctx.work, out)), load(data, form),
                            f"{name}, {'#(' + params + ') ' if params else ''}{path}")
            with open(os.path.join(ctx.work, "tb.v"), "w") as f:
                f.write(ctx.benches["tb.v"])
        return " and ".join(names) + ", with the guide's tb.v: " + "; ".join(checks) + through, \
            ctx.work


class Vhdl(Runner):
    lang = "vhdl"
    tools = ("ghdl",)

    def first(self, block, n, ctx):
        """Runs a VHDL package as the guide has the reader run it: saved as
        NAME.vhd for its package NAME, beside the guide's tb.vhd, through the
        guide's commands; the check names the file the test bench writes."""
        m = re.search(r"^package (\w+) is", block.text, re.M)
        if not m:
            raise Failure("a vhdl block is a package, which the guide's test bench tb.vhd uses")
        if "tb.vhd" not in ctx.benches:
            raise Failure("no document of this language gives the test bench tb.vhd (a vhdl block "
                          "with a file: tb.vhd note)")
        checks = [v for kind, v in block.notes if kind == "check"]
        if not checks:
            raise Failure("a vhdl block needs a check: comment saying what it loads")
        with open(os.path.join(ctx.work, f"{m.group(1)}.vhd"), "w") as f:
            f.write(block.text)
        with open(os.path.join(ctx.work, "tb.vhd"), "w") as f:
            f.write(ctx.benches["tb.vhd"])
        for params, out, data, form in (c for v in checks for c in read_checks(v)):
            if params:
                raise Failure("a vhdl block's check: names what the test bench wrote, with no "
                              "parameters")
            with open(os.path.join(ctx.work, data), "rb") as f:
                want = words(f.read(), form)
            for sim in simulate("vhdl", ctx, ctx.env, [out]):
                compare(read_dump(os.path.join(ctx.work, out)), want, f"{sim}, the guide's tb.vhd")
        return "GHDL, with the guide's tb.vhd: " + "; ".join(checks), ctx.work
