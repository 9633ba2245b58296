# Reads PowerShell blocks (a file each) with PowerShell's own parser, and
# prints a line for each thing in them that a reader pasting the block would
# trip on. A block for Windows PowerShell 5.1 (every Windows 10 and 11), the
# default, may use only what powershell-5.1.tsv beside this script lists:
# commands and the parameters they bind (abbreviations and the colon form
# resolved), -Encoding values, .NET types and members, variables it does not
# set itself, and programs; and none of 7's syntax. A block for 7 only (a
# file whose name ends in .7.ps1) is spared those. Any block is refused for
# exit, which closes the window it is pasted into; a relative name given to
# .NET, which does not follow Set-Location; and $PWD given to .NET, which on
# a drive of PowerShell's own or a \\server\share location is no path .NET
# can open.
#   pwsh -NoProfile -File powershell_check.ps1 BLOCK.ps1...
# Exits with 2 if the list cannot be read; the lines say what else it found.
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
  # What the block sets itself; any other variable is PowerShell's.
  $own = @{}
  foreach ($node in $nodes) {
    $set = @()
    if ($node -is [System.Management.Automation.Language.AssignmentStatementAst]) { $set = $node.Left.FindAll({ $args[0] -is [System.Management.Automation.Language.VariableExpressionAst] }, $false) }
    if ($node -is [System.Management.Automation.Language.ForEachStatementAst]) { $set = @($node.Variable) }
    foreach ($v in $set) { $own[$v.VariablePath.UserPath.ToLowerInvariant()] = $true }
  }
  $said = @()
  foreach ($node in $nodes) {
    $line = $node.Extent.StartLineNumber
    $old = @()
    $missing = @()
    $differs = @()
    switch ($node.GetType().Name) {
      'PipelineChainAst' { $old += "a pipeline chain ($($node.Operator -replace 'AndAnd', '&&' -replace 'OrOr', '||'))" }
      'TernaryExpressionAst' { $old += 'the ternary operator (? :)' }
      'BinaryExpressionAst' {
        if ($node.Operator -eq 'QuestionQuestion') { $old += 'the ?? operator' }
        # 5.1 takes a script block there as text, wherever it stands on the
        # right (in parentheses, in an array), unless a command there runs it.
        if ($node.Operator -match 'replace$') {
          foreach ($block in $node.Right.FindAll({ $args[0] -is [System.Management.Automation.Language.ScriptBlockExpressionAst] }, $true)) {
            $run = $false
            for ($up = $block.Parent; $up -and $up -ne $node; $up = $up.Parent) {
              if ($up -is [System.Management.Automation.Language.CommandAst]) { $run = $true }
            }
            if (-not $run) { $old += '-replace with a script block' }
          }
        }
      }
      'AssignmentStatementAst' { if ($node.Operator -eq 'QuestionQuestionEquals') { $old += 'the ??= operator' } }
      'IndexExpressionAst' { if ($node.NullConditional) { $old += 'the ?[] operator' } }
      'PipelineAst' { if ($node.Background) { $old += 'a background job (&)' } }
      'ExitStatementAst' { $said += "line ${line}: exit, which closes the PowerShell window the block is pasted into" }
      { $_ -in 'MemberExpressionAst', 'InvokeMemberExpressionAst' } {
        if ($node.NullConditional) { $old += 'the ?. operator' }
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
      foreach ($o in $old) { $said += "line ${line}: $o, which Windows PowerShell 5.1 lacks" }
      foreach ($m in $missing) { $said += "line ${line}: $m $advice" }
      foreach ($d in $differs) { $said += "line ${line}: $d" }
    }
  }
  foreach ($s in ($said | Select-Object -Unique)) { "${path}: $s" }
}
