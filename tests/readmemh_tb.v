// Loads octovuelco's text with $readmemh into a byte memory and writes the
// memory back, one word a line in hex, twice: first filled with a5, then
// with 5a. A word the text did not set shows up as the fill, which differs
// between the passes; a word it did set reads the same in both.
//   +hex=TEXT +out=FILE +n=WORDS (the file's size in bytes; at most MAX)
module readmemh_tb;
  localparam int MAX = 1 << 20;
  reg [7:0] mem[0:MAX-1];
  string hex, out;
  int n, last, fd;

  initial begin
    if (!$value$plusargs("hex=%s", hex) || !$value$plusargs("out=%s", out) ||
        !$value$plusargs("n=%d", n) || n < 0 || n > MAX)
      $fatal(1, "usage: +hex=TEXT +out=FILE +n=WORDS, WORDS from 0 to %0d", MAX);
    // An empty file still gets one word, to show that nothing is loaded.
    last = n > 0 ? n - 1 : 0;
    fd = $fopen(out, "w");
    for (int pass = 0; pass < 2; pass++) begin
      for (int i = 0; i <= last; i++) mem[i] = pass == 0 ? 8'ha5 : 8'h5a;
      $readmemh(hex, mem, 0, last);
      for (int i = 0; i <= last; i++) $fwrite(fd, "%h\n", mem[i]);
    end
    $fclose(fd);
    $finish;
  end
endmodule
