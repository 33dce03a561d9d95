// New user questionnaire of the sample package.
Var Answer String
Begin
  WriteLn('|07Welcome, new caller.')
  Write('|07Where are you calling from? ')
  Answer := Input(30)
  WriteLn('|07Thank you.')
End
