# Reads PowerShell blocks (a file each) with PowerShell's own parser, and
# prints a line for each thing in them that a reader pasting the block would
# trip on. A block for Windows PowerShell 5.1 (every Windows 10 and 11), the
# default, may use only what powershell-5.1.tsv beside this script lists:
# commands and the parameters they bind (abbreviations and the colon form
# resolved), -Encoding values, .NET types and members, variables it does not
# set itself, and programs; and nothing that 6 or 7 added, in its syntax
# (operators) or its tokens (numeric suffixes, binary literals, the `e and
# `u{} escapes), nor what 7 reads otherwise (a range of characters, an empty
# argument to a program), each named with its page on the list (lacks). A
# block for 7 only (a file whose name ends in .7.ps1) is spared those. Any
# block is refused for exit, which closes the window it is pasted into; a
# relative name given to .NET, which does not follow Set-Location; and $PWD
# given to .NET, which on a drive of PowerShell's own or a \\server\share
# location is no path .NET can open.
#   pwsh -NoProfile -File powershell_check.ps1 BLOCK.ps1...
# Exits with 2 if the list cannot be read or lacks a page for what this
# refuses; the lines say what else it found.
$ErrorActionPreference = 'Stop'
$parser = [System.Management.Automation.Language.Parser]
$listFile = Join-Path $PSScriptRoot 'powershell-5.1.tsv'
$known = @{}
foreach ($entry in [IO.File]::ReadAllLines($listFile)) {
  if ($entry -match '^\s*(#|$)') { continue }
  $kind, $name, $source = $entry -split "`t"
  if (-not $source -or $source -notmatch '^https://learn\.microsoft\.com/|^program: ') {
    [Console]::Error.WriteLine("${listFile}: an entry without its source: $entry")
    exit 2
  }
  $known["$kind $name".ToLowerInvariant()] = $source
}
# What 6 and 7 added that this check refuses, each with its page on the list.
$lacks = [ordered]@{
  'ternary' = 'the ternary operator (? :)'
  'pipeline chain' = 'a pipeline chain'
  '??' = 'the ?? operator'
  '??=' = 'the ??= operator'
  '?.' = 'the ?. operator'
  '?[]' = 'the ?[] operator'
  'background &' = 'a background job (&)'
  'replace script block' = '-replace with a script block'
  'suffix y' = 'the numeric suffix y (sbyte)'
  'suffix uy' = 'the numeric suffix uy (byte)'
  'suffix s' = 'the numeric suffix s (short)'
  'suffix us' = 'the numeric suffix us (ushort)'
  'suffix u' = 'the numeric suffix u (uint)'
  'suffix ul' = 'the numeric suffix ul (ulong)'
  'suffix n' = 'the numeric suffix n (BigInteger)'
  'binary literal' = 'a binary literal (0b)'
  'escape e' = 'the escape `e (ESC)'
  'escape u' = 'the escape `u{} (a Unicode character)'
  'character range' = "a range of characters ('a'..'c')"
  'empty argument' = 'an empty argument to a program, which 7.3 and later pass and Windows PowerShell 5.1 drops'
}
foreach ($name in $lacks.Keys) {
  if (-not $known.ContainsKey("lacks $name")) {
    [Console]::Error.WriteLine("${listFile}: no entry 'lacks<TAB>$name<TAB>PAGE' for what this check refuses as $($lacks[$name])")
    exit 2
  }
}
function Get-Lacks($name, $what) {
  $desc = $lacks[$name]
  if ($desc -notmatch '5\.1') { $desc += ', which Windows PowerShell 5.1 lacks' }
  "$what$desc (see $($known["lacks $name"]))"
}
$advice = "is not on the list of what Windows PowerShell 5.1 has (tests/docs/powershell-5.1.tsv): " +
  "check on Microsoft's documentation for 5.1 (.NET Framework 4.5 for .NET) that it is there " +
  "and means the same as in 7, and add it with that page, or mark the block pwsh7"

function Test-Known($kind, $name) { $known.ContainsKey("$kind $name".ToLowerInvariant()) }

# The name a type is known by: arrays by their element type, and
# accelerators ([IO.File], [ref]) by the full name they stand for.
function Get-TypeName($typeName) {
  while ($typeName -is [System.Management.Automation.Language.ArrayTypeName]) {
    $typeName = $typeName.ElementType
  }
  $type = $typeName.GetReflectionType()
  if ($type) { $type.FullName } else { $typeName.FullName }
}

foreach ($path in $args) {
  $only7 = $path.EndsWith('.7.ps1')
  $tokens = $null
  $errors = $null
  $tree = $parser::ParseInput([IO.File]::ReadAllText($path), [ref]$tokens, [ref]$errors)
  foreach ($e in $errors) {
    "${path}: does not parse, line $($e.Extent.StartLineNumber): $($e.Message)"
  }
  $nodes = $tree.FindAll({ $true }, $true)
  $said = @()
  # What 7's parser takes as one token that 5.1 reads otherwise or not at all.
  $pending = [System.Collections.Generic.Queue[object]]::new([object[]]$tokens)
  while ($pending.Count -and -not $only7) {
    $token = $pending.Dequeue()
    $line = $token.Extent.StartLineNumber
    $text = $token.Text
    if ($token.NestedTokens) {
      foreach ($t in $token.NestedTokens) {
        $pending.Enqueue($t)
        # A nested token's text is its own to judge.
        $from = $t.Extent.StartOffset - $token.Extent.StartOffset
        $text = $text.Remove($from, $t.Extent.EndOffset - $t.Extent.StartOffset).Insert($from, ' ' * ($t.Extent.EndOffset - $t.Extent.StartOffset))
      }
    }
    if ($token.Kind -eq 'Number') {
      $number = $text -replace '(?i)(kb|mb|gb|tb|pb)$', ''
      if ($number -match '^0[bB]') { $said += "line ${line}: $(Get-Lacks 'binary literal' "$($token.Text), ")" }
      elseif ($number -match '(?i)(uy|us|ul|u|y|s|n)$') { $said += "line ${line}: $(Get-Lacks "suffix $($Matches[1].ToLowerInvariant())" "$($token.Text), ")" }
    }
    if ($token.Kind -in 'StringExpandable', 'HereStringExpandable', 'Generic') {
      # Each escape in turn: `` is one, so that ``e is a backtick and an e.
      foreach ($m in [regex]::Matches($text, '`(u\{[0-9A-Fa-f]*\}?|.)', 'Singleline')) {
        if ($m.Groups[1].Value -ceq 'e') { $said += "line ${line}: $(Get-Lacks 'escape e' "$($m.Value) in $($token.Text), ")" }
        elseif ($m.Groups[1].Value.StartsWith('u{')) { $said += "line ${line}: $(Get-Lacks 'escape u' "$($m.Value) in $($token.Text), ")" }
      }
    }
  }
  # What the block sets itself; any other variable is PowerShell's.
  $own = @{}
  foreach ($node in $nodes) {
    $set = @()
    if ($node -is [System.Management.Automation.Language.AssignmentStatementAst]) { $set = $node.Left.FindAll({ $args[0] -is [System.Management.Automation.Language.VariableExpressionAst] }, $false) }
    if ($node -is [System.Management.Automation.Language.ForEachStatementAst]) { $set = @($node.Variable) }
    foreach ($v in $set) { $own[$v.VariablePath.UserPath.ToLowerInvariant()] = $true }
  }
  foreach ($node in $nodes) {
    $line = $node.Extent.StartLineNumber
    $old = @()
    $missing = @()
    $differs = @()
    switch ($node.GetType().Name) {
      'PipelineChainAst' { $old += Get-Lacks 'pipeline chain' "$($node.Operator -replace 'AndAnd', '&&' -replace 'OrOr', '||'), " }
      'TernaryExpressionAst' { $old += Get-Lacks 'ternary' }
      'BinaryExpressionAst' {
        if ($node.Operator -eq 'QuestionQuestion') { $old += Get-Lacks '??' }
        # 7 makes a range of two characters; 5.1 takes them for numbers.
        if ($node.Operator -eq 'DotDot') {
          foreach ($end in $node.Left, $node.Right) {
            $char = ($end -is [System.Management.Automation.Language.StringConstantExpressionAst] -and $end.Value.Length -eq 1) -or
              ($end -is [System.Management.Automation.Language.ConvertExpressionAst] -and $end.Type.TypeName.FullName -eq 'char')
            if ($char) { $old += Get-Lacks 'character range' "$($node.Extent.Text), "; break }
          }
        }
        # 5.1 takes a script block there as text, wherever it stands on the
        # right (in parentheses, in an array), unless a command there runs it.
        if ($node.Operator -match 'replace$') {
          foreach ($block in $node.Right.FindAll({ $args[0] -is [System.Management.Automation.Language.ScriptBlockExpressionAst] }, $true)) {
            $run = $false
            for ($up = $block.Parent; $up -and $up -ne $node; $up = $up.Parent) {
              if ($up -is [System.Management.Automation.Language.CommandAst]) { $run = $true }
            }
            if (-not $run) { $old += Get-Lacks 'replace script block' }
          }
        }
      }
      'AssignmentStatementAst' { if ($node.Operator -eq 'QuestionQuestionEquals') { $old += Get-Lacks '??=' } }
      'IndexExpressionAst' { if ($node.NullConditional) { $old += Get-Lacks '?[]' } }
      'PipelineAst' { if ($node.Background) { $old += Get-Lacks 'background &' } }
      'ExitStatementAst' { $said += "line ${line}: exit, which closes the PowerShell window the block is pasted into" }
      { $_ -in 'MemberExpressionAst', 'InvokeMemberExpressionAst' } {
        if ($node.NullConditional) { $old += Get-Lacks '?.' }
        $member = if ($node.Member -is [System.Management.Automation.Language.StringConstantExpressionAst]) { $node.Member.Value } else { $null }
        if ($node.Static -and $node.Expression -is [System.Management.Automation.Language.TypeExpressionAst]) {
          $key = "$(Get-TypeName $node.Expression.TypeName)::$member"
        } else {
          $key = ".$member"
        }
        # A method by its number of arguments too: .NET 5 added overloads
        # (String.Replace with a StringComparison) that 5.1's .NET lacks.
        if ($node -is [System.Management.Automation.Language.InvokeMemberExpressionAst]) {
          $key += "/$(if ($node.Arguments) { $node.Arguments.Count } else { 0 })"
        }
        if (-not $member) { $missing += "a member whose name is worked out ($($node.Extent.Text))" }
        elseif (-not (Test-Known member $key)) { $missing += "the member $key" }
        if ($node -is [System.Management.Automation.Language.InvokeMemberExpressionAst] -and $node.Static) {
          foreach ($a in $node.Arguments) {
            # A name has a dot or a separator; .NET's own words ('Open') have neither.
            if ($a -is [System.Management.Automation.Language.StringConstantExpressionAst] -and
                $a.Value -match '[./\\]' -and -not [IO.Path]::IsPathRooted($a.Value)) {
              $said += "line ${line}: a relative name, '$($a.Value)', given to .NET ($($node.Extent.Text)), which does not follow Set-Location: give a full path, (Join-Path (Convert-Path .) $($a.Value))"
            }
            foreach ($v in $a.FindAll({ $args[0] -is [System.Management.Automation.Language.VariableExpressionAst] }, $true)) {
              $provider = $v.Parent -is [System.Management.Automation.Language.MemberExpressionAst] -and
                $v.Parent.Expression -eq $v -and $v.Parent.Member.Extent.Text -eq 'ProviderPath'
              if ($v.VariablePath.UserPath -eq 'PWD' -and -not $provider) {
                $said += "line ${line}: `$PWD given to .NET ($($node.Extent.Text)): on a drive of PowerShell's own or a \\server\share location it is no path .NET can open; give it (Convert-Path .) or `$PWD.ProviderPath"
              }
            }
          }
        }
      }
      { $_ -in 'TypeExpressionAst', 'TypeConstraintAst' } {
        $type = Get-TypeName $node.TypeName
        if (-not (Test-Known type $type)) { $missing += "the .NET type $type" }
      }
      'VariableExpressionAst' {
        $name = $node.VariablePath.UserPath
        if (-not $own.ContainsKey($name.ToLowerInvariant()) -and -not (Test-Known variable "`$$name")) {
          $missing += "the variable `$$name"
        }
      }
      'CommandAst' {
        $name = $node.GetCommandName()
        # The binder never sees what a splatted table binds.
        foreach ($e in $node.CommandElements) {
          if ($e -is [System.Management.Automation.Language.VariableExpressionAst] -and $e.Splatted -and -not $only7) {
            $said += "line ${line}: splatting (@$($e.VariablePath.UserPath)), whose parameters cannot be checked against what Windows PowerShell 5.1 has: give them to $name as parameters"
          }
        }
        if (-not $name) { $missing += "a command whose name is worked out ($($node.Extent.Text))" }
        elseif (Test-Known program $name) {
          foreach ($e in $node.CommandElements | Select-Object -Skip 1) {
            if ($e -is [System.Management.Automation.Language.StringConstantExpressionAst] -and $e.Value -eq '') {
              $old += Get-Lacks 'empty argument' "$name $($e.Extent.Text), "
            }
          }
          foreach ($r in $node.Redirections) {
            if ($r -is [System.Management.Automation.Language.FileRedirectionAst] -and $r.FromStream -in 'Output', 'All') {
              $old += "a program's output redirected to a file ($($r.Extent.Text)), which 5.1 writes as UTF-16 (pipe it to Set-Content -Encoding ascii, or give the line to cmd /c)"
            }
          }
        }
        elseif (-not (Test-Known command $name)) { $missing += "the command $name" }
        else {
          $bound = [System.Management.Automation.Language.StaticParameterBinder]::BindCommand($node, $true)
          foreach ($p in $bound.BoundParameters.Keys) {
            if (-not (Test-Known parameter "$name -$p")) { $missing += "$name -$p" }
          }
          # A parameter of a command that PowerShell has only on Windows
          # (New-Object -ComObject) is not bound here: the name as written.
          foreach ($p in $bound.BindingExceptions.Keys) {
            if (-not (Test-Known parameter "$name -$p")) { $missing += "$name -$p ($($bound.BindingExceptions[$p].Message))" }
          }
          $encoding = $bound.BoundParameters['Encoding']
          if ($encoding) {
            $value = if ($null -ne $encoding.ConstantValue) { "$($encoding.ConstantValue)" } else { $encoding.Value.Extent.Text }
            if (Test-Known differs "$name $value") {
              $differs += "$name -Encoding $value, which means otherwise in Windows PowerShell 5.1 (see $($known["differs $name $value".ToLowerInvariant()])): give -Encoding ascii"
            }
            elseif (-not (Test-Known encoding "$name $value")) { $missing += "$name -Encoding $value" }
          }
        }
      }
    }
    if (-not $only7) {
      foreach ($o in $old) { $said += "line ${line}: $o" }
      foreach ($m in $missing) { $said += "line ${line}: $m $advice" }
      foreach ($d in $differs) { $said += "line ${line}: $d" }
    }
  }
  foreach ($s in ($said | Select-Object -Unique)) { "${path}: $s" }
}
