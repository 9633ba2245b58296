"""make and CMake blocks, each in a folder of its own holding firmware.bin
and what file: notes wrote, and nothing another block made."""
import os
import shutil

from docs.runners import Runner


def own_folder(ctx, n, kind):
    """A folder of its own: firmware.bin, and the files that file: notes wrote,
    but nothing a block made, so that a recipe must make its output itself."""
    d = os.path.join(ctx.work, f"{kind}-{n}")
    os.makedirs(d)
    for name in ["firmware.bin"] + ctx.written:
        shutil.copy(os.path.join(ctx.work, name), d)
    return d


class Make(Runner):
    lang = "make"
    tools = ("make",)

    def first(self, block, n, ctx):
        here = own_folder(ctx, n, "make")
        with open(os.path.join(here, "Makefile"), "w") as f:
            f.write(block.text)
        ctx.expect_ok(["make"], here, "make")
        return "make ran", here

    def again(self, block, n, here, ctx, drive=None):
        return ctx.run(["make"], here)[0] != 0


class CMake(Runner):
    lang = "cmake"
    tools = ("cmake",)

    def first(self, block, n, ctx):
        here = own_folder(ctx, n, "cmake")
        text = block.text
        if "project(" not in text:
            text = "cmake_minimum_required(VERSION 3.25)\nproject(doc_example NONE)\n" + text
        with open(os.path.join(here, "CMakeLists.txt"), "w") as f:
            f.write(text)
        ctx.expect_ok(["cmake", "-S", ".", "-B", "build"], here, "cmake configure")
        ctx.expect_ok(["cmake", "--build", "build"], here, "cmake --build")
        return "configured and built", here
