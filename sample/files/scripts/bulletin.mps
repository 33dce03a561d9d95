// Shows the system bulletins of the sample package.
Begin
  DispFile('bulletin1')
  Pause
End
