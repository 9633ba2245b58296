# Reads PowerShell blocks (a file each) with PowerShell's own parser, and
# prints a line for each thing in them that a reader pasting the block would
# trip on: what Windows PowerShell 5.1 (every Windows 10 and 11) lacks, unless
# the file's name ends in .7.ps1 (a block marked for PowerShell 7); exit,
# which closes the window it is pasted into; and a relative name given to
# .NET, which does not follow Set-Location.
#   pwsh -NoProfile -File powershell_check.ps1 BLOCK.ps1...
$parser = [System.Management.Automation.Language.Parser]
$newer = @('Get-Error', 'Test-Json', 'ConvertFrom-Markdown', 'Show-Markdown', 'Get-MarkdownOption',
  'Set-MarkdownOption', 'Join-String', 'Get-Uptime', 'Remove-Alias', 'Remove-Service',
  'Get-PSSubsystem', 'Get-ExperimentalFeature', 'Enable-ExperimentalFeature',
  'Disable-ExperimentalFeature', 'ConvertTo-CliXml', 'ConvertFrom-CliXml')
$newerEncodings = @('utf8NoBOM', 'utf8BOM', 'ansi')
foreach ($path in $args) {
  $only7 = $path.EndsWith('.7.ps1')
  $tokens = $null
  $errors = $null
  $ast = $parser::ParseInput([IO.File]::ReadAllText($path), [ref]$tokens, [ref]$errors)
  foreach ($e in $errors) {
    "${path}: does not parse, line $($e.Extent.StartLineNumber): $($e.Message)"
  }
  $said = @()
  foreach ($node in $ast.FindAll({ $true }, $true)) {
    $line = $node.Extent.StartLineNumber
    $old = @()
    switch ($node.GetType().Name) {
      'PipelineChainAst' { $old += "a pipeline chain ($($node.Operator -replace 'AndAnd', '&&' -replace 'OrOr', '||'))" }
      'TernaryExpressionAst' { $old += 'the ternary operator (? :)' }
      'BinaryExpressionAst' { if ($node.Operator -eq 'QuestionQuestion') { $old += 'the ?? operator' } }
      'AssignmentStatementAst' { if ($node.Operator -eq 'QuestionQuestionEquals') { $old += 'the ??= operator' } }
      'MemberExpressionAst' { if ($node.NullConditional) { $old += 'the ?. operator' } }
      'InvokeMemberExpressionAst' {
        if ($node.NullConditional) { $old += 'the ?. operator' }
        if ($node.Static -and $node.Expression.TypeName.FullName -match '^(System\.)?IO\.') {
          foreach ($a in $node.Arguments) {
            # A name has a dot or a separator; .NET's own words ('Open') have neither.
            if ($a -is [System.Management.Automation.Language.StringConstantExpressionAst] -and
                $a.Value -match '[./\\]' -and -not [IO.Path]::IsPathRooted($a.Value)) {
              $said += "line ${line}: a relative name, '$($a.Value)', given to .NET ($($node.Extent.Text)), which does not follow Set-Location: give a full path, (Join-Path `$PWD $($a.Value))"
            }
          }
        }
      }
      'IndexExpressionAst' { if ($node.NullConditional) { $old += 'the ?[] operator' } }
      'PipelineAst' { if ($node.Background) { $old += 'a background job (&)' } }
      'ExitStatementAst' { $said += "line ${line}: exit, which closes the PowerShell window the block is pasted into" }
      'CommandAst' {
        $name = $node.GetCommandName()
        $parameters = @($node.CommandElements |
            Where-Object { $_ -is [System.Management.Automation.Language.CommandParameterAst] } |
            ForEach-Object { $_.ParameterName })
        if ($parameters -contains 'AsByteStream') { $old += "$name -AsByteStream" }
        if ($name -in @('ForEach-Object', '%', 'foreach') -and $parameters -contains 'Parallel') {
          $old += 'ForEach-Object -Parallel'
        }
        if ($name -eq 'Join-Path' -and $parameters -contains 'AdditionalChildPath') {
          $old += 'Join-Path -AdditionalChildPath'
        }
        if ($name -in $newer) { $old += "$name, new in PowerShell 6 or 7" }
        $elements = @($node.CommandElements)
        for ($i = 0; $i -lt $elements.Count - 1; $i++) {
          if ($elements[$i] -is [System.Management.Automation.Language.CommandParameterAst] -and
              $elements[$i].ParameterName -eq 'Encoding' -and $elements[$i + 1].Extent.Text -in $newerEncodings) {
            $old += "-Encoding $($elements[$i + 1].Extent.Text)"
          }
        }
      }
    }
    if (-not $only7) {
      foreach ($o in $old) { $said += "line ${line}: $o, which Windows PowerShell 5.1 lacks" }
    }
  }
  foreach ($s in ($said | Select-Object -Unique)) { "${path}: $s" }
}
