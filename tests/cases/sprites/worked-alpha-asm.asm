* SMSQ/E sprites made by sprite-converter @VERSION@
* from worked-alpha-asm.png
* options --mode 32 --mask alpha --format asm
sp_worked_alpha_asm
	dc.w	$0220,$0020
	dc.w	2,1,0,0
	dc.l	s16p_worked_alpha_asm-*
	dc.l	s16m_worked_alpha_asm-*
	dc.l	0
s16p_worked_alpha_asm
	dc.w	$FFFF,$0000

s16m_worked_alpha_asm
	dc.b	$FF,$80

